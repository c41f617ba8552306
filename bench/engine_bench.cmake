# The call-engine benchmark: round trips through CallServer and through an
# exported call beside a bare libtirpc client against the loopback server,
# and the peer process that engine_figures.sh counts the client against
# (include from bench/).
add_executable(kq_engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_include_directories(kq_engine_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kq_engine_bench PRIVATE kqtest_support kqapi_static benchmark::benchmark)
add_executable(kq_engine_peer ${CMAKE_CURRENT_LIST_DIR}/engine_peer.cpp)
target_include_directories(kq_engine_peer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kq_engine_peer PRIVATE kqtest_support kqapi_static)
