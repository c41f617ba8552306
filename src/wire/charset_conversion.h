// Conversion of text between the client's and the server's character sets,
// with the optional checks of text converted to UTF-8 (KQCHECKCONVERSION).
#pragma once

#include <cstddef>

// Converts the NUL-terminated `source` from set `fromSet` to set `toSet`
// into `destination`, which must hold three bytes per source byte plus one
// (kq::platform::ConversionBufferSize). Returns 1 on success, 0 when the
// source is not valid text of `fromSet`, a character cannot be converted, or
// a KQCHECKCONVERSION check refuses the result; the destination then holds
// the empty text.
int ConvertToServerCharSet(const char *source, char *destination, int fromSet, int toSet);

// Converts server text for the client, with the same buffer contract.
// Never fails: returns 1, and a text that cannot be converted is copied
// into the destination as it was received.
int ConvertToClientCharSet(const char *source, char *destination, int fromSet, int toSet);

// The value of KQCHECKCONVERSION as an integer (0x/0X hexadecimal, a leading
// 0 octal, else decimal; trailing characters ignored), or 0 when it is unset
// or does not begin with a number. Read anew on every call.
long GetCheckConversionMode();

// 1 when a byte of the NUL-terminated text is 0x80 or above, else 0.
int HasEightBitChar(const char *text);

namespace kq::wire {

// The same conversions for a text of `length` bytes (no NUL needed) into a
// buffer of `destinationSize` bytes, at least ConversionBufferSize(length).
// On success the destination holds the NUL-terminated result and
// `*convertedLength` its length.
bool ConvertForServer(const char *source, std::size_t length, char *destination,
                      std::size_t destinationSize, std::size_t *convertedLength, int fromSet,
                      int toSet);
bool ConvertForClient(const char *source, std::size_t length, char *destination,
                      std::size_t destinationSize, std::size_t *convertedLength, int fromSet,
                      int toSet);

}  // namespace kq::wire
