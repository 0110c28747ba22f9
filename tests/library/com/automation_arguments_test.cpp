// The portable argument rules and text conversions, below the COM surface.
#include "library/com/automation_arguments.h"

#include <gtest/gtest.h>

#include <utility>

namespace rk::com {
namespace {

TEST(AutomationTextTest, Utf16ToUtf8ReplacesLoneSurrogatesOnly) {
  const struct {
    std::u16string given;
    std::string want;
  } cases[] = {
      {u"", ""},
      {u"plain", "plain"},
      {u"caf\u00e9", "caf\xC3\xA9"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xDC00)) + u"x", "\xEF\xBF\xBDx"},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromOle(c.given.data(), c.given.size()), c.want);
  }
}

TEST(AutomationTextTest, Utf8ToUtf16ReplacesEveryBadByte) {
  const struct {
    std::string given;
    std::u16string want;
  } cases[] = {
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut short
      {"\xFF", u"\uFFFD"},
      {"\x80x", u"\uFFFDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(OleFromUtf8(c.given), c.want);
}

TEST(AutomationTextTest, WideTextTakesWholeCodePoints) {
  const std::u16string given = u"a\U0001F600";
  const std::wstring wide = WideFromOle(given.data(), given.size());
  if constexpr (sizeof(wchar_t) == 4) {
    EXPECT_EQ(wide, L"a\U0001F600");
  }
  BSTR none = nullptr;
  EXPECT_EQ(WideFromBstr(none), L"");
  EXPECT_EQ(Utf8FromBstr(none), "");
}

VARIANT Text(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

TEST(AutomationArgumentTest, TextsReadAsNumbersTheWayAutomationReadsThem) {
  const struct {
    std::u16string text;
    HRESULT hr;
    OLE_COLOR colour;
  } cases[] = {
      {u"12", S_OK, 12},
      {u" +12 ", S_OK, 12},
      {u"1.5", S_OK, 2},
      {u"2.5", S_OK, 2},
      {u"1e3", S_OK, 1000},
      {u"&H80000005", S_OK, 0x80000005},
      {u"&o17", S_OK, 15},
      {u"-1", DISP_E_OVERFLOW, 0},
      {u"4294967295", S_OK, 0xFFFFFFFF},
      {u"4294967296", DISP_E_OVERFLOW, 0},
      {u"-2147483649", DISP_E_OVERFLOW, 0},
      {u"&H100000000", DISP_E_OVERFLOW, 0},
      {u"1e400", DISP_E_OVERFLOW, 0},
      {u"", DISP_E_TYPEMISMATCH, 0},
      {u"inf", DISP_E_TYPEMISMATCH, 0},
      {u"nan", DISP_E_TYPEMISMATCH, 0},
      {u"1e", DISP_E_TYPEMISMATCH, 0},
      {u".", DISP_E_TYPEMISMATCH, 0},
      {u"12abc", DISP_E_TYPEMISMATCH, 0},
      {u"\uff11", DISP_E_TYPEMISMATCH, 0},  // a full-width digit is no digit here
  };
  for (const auto& c : cases) {
    BSTR text = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    OLE_COLOR colour = 0;
    EXPECT_EQ(ArgumentToColour(Text(text), &colour), c.hr)
        << std::string(c.text.begin(), c.text.end());
    if (c.hr == S_OK) {
      EXPECT_EQ(colour, c.colour);
    }
    SysFreeString(text);
  }
}

TEST(AutomationArgumentTest, BooleanWordsStandAloneAndNumbersMayHaveSpaces) {
  const struct {
    std::u16string text;
    HRESULT hr;
    VARIANT_BOOL value;
  } cases[] = {
      {u"True", S_OK, VARIANT_TRUE},   {u"tRUE", S_OK, VARIANT_TRUE},
      {u"FALSE", S_OK, VARIANT_FALSE}, {u"#TRUE#", S_OK, VARIANT_TRUE},
      {u" 2 ", S_OK, VARIANT_TRUE},    {u"0", S_OK, VARIANT_FALSE},
      {u"-0.0", S_OK, VARIANT_FALSE},  {u" TRUE ", DISP_E_TYPEMISMATCH, 0},
      {u"", DISP_E_TYPEMISMATCH, 0},   {u"yes", DISP_E_TYPEMISMATCH, 0},
  };
  for (const auto& c : cases) {
    BSTR text = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    VARIANT_BOOL value = 7;
    EXPECT_EQ(ArgumentToBool(Text(text), &value), c.hr)
        << std::string(c.text.begin(), c.text.end());
    if (c.hr == S_OK) {
      EXPECT_EQ(value, c.value);
    }
    SysFreeString(text);
  }
}

TEST(AutomationArgumentTest, OnlyThirtyTwoBitIntegersKeepTheirBitsAsColours) {
  const auto colour_of = [](VARTYPE type, auto set) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    set(v);
    OLE_COLOR colour = 0;
    const HRESULT hr = ArgumentToColour(v, &colour);
    return std::pair(hr, colour);
  };
  EXPECT_EQ(colour_of(VT_I4, [](VARIANT& v) { v.lVal = -2147483643; }),
            std::pair(S_OK, OLE_COLOR{0x80000005}));
  EXPECT_EQ(colour_of(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }),
            std::pair(S_OK, OLE_COLOR{0xFFFFFFFF}));
  EXPECT_EQ(colour_of(VT_I2, [](VARIANT& v) { v.iVal = -1; }).first, DISP_E_OVERFLOW);
  EXPECT_EQ(colour_of(VT_R8, [](VARIANT& v) { v.dblVal = -1; }).first, DISP_E_OVERFLOW);
  EXPECT_EQ(colour_of(VT_R4, [](VARIANT& v) { v.fltVal = 3.5f; }), std::pair(S_OK, OLE_COLOR{4}));
}

TEST(AutomationArgumentTest, ReferencesReachOneLevelDown) {
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_I4;
  inner.lVal = 5;
  VARIANT by_reference;
  VariantInit(&by_reference);
  by_reference.vt = VT_BYREF | VT_VARIANT;
  by_reference.pvarVal = &inner;
  VARIANT_BOOL value = 0;
  EXPECT_EQ(ArgumentToBool(by_reference, &value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);

  // A variant that refers to a variant by reference goes no deeper.
  VARIANT outer = by_reference;
  outer.pvarVal = &by_reference;
  EXPECT_EQ(ArgumentToBool(outer, &value), DISP_E_TYPEMISMATCH);
  outer.pvarVal = nullptr;
  EXPECT_EQ(ArgumentToBool(outer, &value), E_POINTER);
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_I4;
  EXPECT_EQ(ArgumentToBool(array, &value), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace rk::com
