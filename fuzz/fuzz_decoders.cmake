# The standalone decoders, each with its re-encode round trip; the workbook import.
tarvo_fuzzer(fuzz_records fuzz_records.cpp tarvo_core)
tarvo_fuzzer(fuzz_params fuzz_params.cpp tarvo_core)
tarvo_fuzzer(fuzz_camera fuzz_camera.cpp tarvo_core)
tarvo_fuzzer(fuzz_workbook fuzz_workbook.cpp tarvo_core)
