// Small helpers of the tests that run the runtime on a product folder.
//
//   EXPECT_EQ(test_support::read_profile_fresh(app_file, u"Options", u"LocalLog"), u"TRUE");
//   product.write_application_file(test_support::crlf_lines({u"[Info]", u"ProductID=1"}));
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

// A value of an INI file as a fresh process would read it: the runtime's INI cache is
// dropped first, so the file is parsed from the disk. "<missing>" when it has none.
std::u16string read_profile_fresh(const std::filesystem::path& file, const char16_t* section,
                                  const char16_t* key);

// The texts, each followed by CR LF.
std::u16string crlf_lines(std::initializer_list<std::u16string_view> texts);

} // namespace test_support
