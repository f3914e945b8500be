#pragma once
// The machine's load beside a figure: /proc/loadavg's first number, empty where it cannot be read.
#include <cstdio>
#include <string>

inline std::string loadNow() {
  char buf[64] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%63s", buf) != 1) buf[0] = 0;
    std::fclose(f);
  }
  return buf;
}
