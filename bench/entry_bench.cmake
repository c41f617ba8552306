# The chunked-transfer benchmark: entry lists and attachment downloads through
# the loopback entry store beside raw TCP and the data cipher (include from
# bench/).
add_executable(kq_entry_bench ${CMAKE_CURRENT_LIST_DIR}/entry_bench.cpp)
target_include_directories(kq_entry_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kq_entry_bench PRIVATE kqtest_support kqapi_static benchmark::benchmark)
# What encryption adds to one KQGetEntry, beside the data cipher alone over
# the same bytes; encrypted_call_figures.sh counts its instructions.
add_executable(kq_encrypted_call_bench ${CMAKE_CURRENT_LIST_DIR}/encrypted_call_bench.cpp)
target_include_directories(kq_encrypted_call_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kq_encrypted_call_bench PRIVATE kqtest_support kqapi_static benchmark::benchmark)
# The entry list beside inflating its text alone, with the blocks it
# allocates per entry (the executable counts the C heap's entry points).
add_executable(kq_entry_list_bench ${CMAKE_CURRENT_LIST_DIR}/entry_list_bench.cpp)
target_include_directories(kq_entry_list_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kq_entry_list_bench PRIVATE kqtest_support kqapi_static benchmark::benchmark
                                                  ZLIB::ZLIB)
