#pragma once
// The solvers print a timing line per solve; benchmarks silence standard output to keep their
// tables readable.
#include <iostream>
#include <streambuf>

class SilenceStdout {
public:
    SilenceStdout() : saved(std::cout.rdbuf(nullptr)) {}
    ~SilenceStdout() { std::cout.rdbuf(saved); }
    SilenceStdout(const SilenceStdout&) = delete;
    SilenceStdout& operator=(const SilenceStdout&) = delete;

private:
    std::streambuf* saved;
};
