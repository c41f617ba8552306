// Shared helpers of the test programs live beside this file, one module per
// job: python_runner (Python oracles), counting_allocator (allocation counts
// and failures), rpc_wire.py (record marking and call headers for wire checks).
