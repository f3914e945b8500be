# Not a fuzz target: records real simulator traffic as seeds for fuzz_stream.
add_executable(record_corpus record_corpus.cpp)
target_link_libraries(record_corpus PRIVATE tarvo_link tarvo_devsim)
