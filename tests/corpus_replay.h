// Replays every file of fuzz/corpus/<target>/ through the target's property
// check: instantiate CorpusReplay with the targets of one test program.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

using Property = bool (*)(const std::uint8_t*, std::size_t, fuzzcheck::Report&);

struct FuzzTarget {
  const char* name;
  Property property;
};

// Dropping the file name and then its folder from __FILE__ gives the root that holds fuzz/, so
// this header must stay exactly one folder below it.
inline std::filesystem::path CorpusDirectory(const char* target) {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / target;
}

// An empty file gives an empty vector, whose data() may be null, so a property must accept null
// with size 0.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(CorpusReplay, EveryInputKeepsItsProperties) {
  const FuzzTarget& target = GetParam();
  std::filesystem::path directory = CorpusDirectory(target.name);
  // Stops here because directory_iterator would throw on a missing directory.
  ASSERT_TRUE(std::filesystem::is_directory(directory)) << "no corpus at " << directory;
  bool any = false;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    std::vector<std::uint8_t> input = ReadBytes(file.path());
    fuzzcheck::Report report;
    // EXPECT, not ASSERT, so one failing input does not hide later ones.
    EXPECT_TRUE(target.property(input.data(), input.size(), report))
        << target.name << " input " << file.path().filename() << ":\n"
        << report.text;
    any = true;
  }
  EXPECT_TRUE(any) << "empty corpus at " << directory;
}

// GoogleTest needs unique names of letters, digits and underscores, which therefore also binds the
// corpus folder names.
inline std::string TargetName(const ::testing::TestParamInfo<FuzzTarget>& param) { return param.param.name; }
