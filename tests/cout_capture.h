// Sends std::cout into a string for the capture's lifetime.
#ifndef COUT_CAPTURE_H
#define COUT_CAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

// Swaps std::cout's stream buffer on construction and restores the old one on destruction, so
// nested captures unwind in reverse order.
class CoutCapture {
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_out.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string Text() const { return m_out.str(); }

private:
    // Must stay declared before m_old, whose initializer already uses this stream's buffer.
    std::ostringstream m_out;
    std::streambuf* m_old;
};

#endif
