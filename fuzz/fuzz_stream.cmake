tarvo_fuzzer(fuzz_stream fuzz_stream.cpp tarvo_link)
