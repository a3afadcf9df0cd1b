// The benchmark's whole course, from the processor line to the key wait.
#pragma once

// The corpus, from the root of the current drive.
inline constexpr char CorpusPath[] = "\\vardex\\include\\windows.inc";

// Runs the benchmark with the corpus at corpusPath (the program passes CorpusPath) and returns
// the exit code, 0 whenever the end is reached.
int RunBenchmark(const char* corpusPath);
