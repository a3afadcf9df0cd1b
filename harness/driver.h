// The benchmark's whole course, from the processor line to the key wait.
#pragma once

// The corpus, from the root of the current drive.
inline constexpr char CorpusPath[] = "\\vardex\\include\\windows.inc";

#include <cstdint>

// The measured runs of a test case: few on the CorpusText itself, compared by identity of storage
// and not by content, many on the built-in texts.
uint32_t RepetitionCountFor(const char* mainText, const char* corpusText);

// Runs the benchmark with the corpus at corpusPath (the program passes CorpusPath) and returns
// the exit code, 0 whenever the end is reached.
int RunBenchmark(const char* corpusPath);
// The same over other rows than the CandidateTable's (tests).
struct CandidateRow;
int RunBenchmarkOn(const char* corpusPath, const CandidateRow* rows, uint32_t rowCount);
