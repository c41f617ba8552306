# The version-conversion benchmark: calls converted down to protocol 12 and
# back beside the same calls at protocol 20 (include from bench/).
add_executable(kq_compat_bench ${CMAKE_CURRENT_LIST_DIR}/compat_bench.cpp)
target_include_directories(kq_compat_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kq_compat_bench PRIVATE kqtest_support kqapi_static benchmark::benchmark)
