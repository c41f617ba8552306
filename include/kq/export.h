/* Visibility of the library's exported calls. */
#ifndef KQ_EXPORT_H
#define KQ_EXPORT_H

#if defined(KQ_BUILDING_LIBRARY)
/* Only the library's own build marks its calls visible; callers see KQ_API expand to nothing. */
#define KQ_API __attribute__((visibility("default")))
#else
#define KQ_API
#endif

#ifdef __cplusplus
/* C++ callers get C linkage, so names match the library's unmangled symbols. */
#define KQ_BEGIN_DECLS extern "C" {
#define KQ_END_DECLS }
#else
#define KQ_BEGIN_DECLS
#define KQ_END_DECLS
#endif

#endif
