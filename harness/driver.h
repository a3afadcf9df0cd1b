#pragma once
int RunBenchmark(const char* corpusPath);
