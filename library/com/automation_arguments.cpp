#include "library/com/automation_arguments.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "library/com/utf16_text.h"

namespace rk::com {
namespace {

constexpr char32_t kReplacement = kReplacementCharacter;

// The code point of the UTF-8 sequence at `text[i]`, advancing `i`; U+FFFD (one byte consumed)
// for a byte that starts no valid sequence: overlong forms, surrogates and values past U+10FFFF
// included.
char32_t NextUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return code;
}

// --- Values read through VT_BYREF ---

bool IsKnownUnconvertible(VARTYPE type) {
  switch (type) {
    case VT_NULL:
    case VT_CY:
    case VT_DATE:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

HRESULT UnconvertibleType(VARTYPE type) {
  if ((type & VT_ARRAY) != 0 || IsKnownUnconvertible(type)) return DISP_E_TYPEMISMATCH;
  return DISP_E_BADVARTYPE;
}

// The argument's value with VT_BYREF taken away; a BSTR in it is borrowed.
HRESULT ReadValue(const VARIANT& argument, VARIANT* value, int depth = 0) {
  VariantInit(value);
  const VARTYPE type = argument.vt;
  if ((type & VT_BYREF) == 0) {
    switch (type) {
      case VT_EMPTY:
      case VT_I2:
      case VT_I4:
      case VT_UI4:
      case VT_R4:
      case VT_R8:
      case VT_BOOL:
      case VT_BSTR:
        *value = argument;
        return S_OK;
      default:
        return UnconvertibleType(type);
    }
  }
  if (!argument.byref) return E_POINTER;
  value->vt = static_cast<VARTYPE>(type & ~VT_BYREF);
  switch (value->vt) {
    case VT_VARIANT:
      // A variant by reference holds one more value, never another reference to a variant.
      if (depth > 0 || argument.pvarVal->vt == (VT_BYREF | VT_VARIANT)) {
        return DISP_E_TYPEMISMATCH;
      }
      return ReadValue(*argument.pvarVal, value, depth + 1);
    case VT_I2:
      value->iVal = *argument.piVal;
      return S_OK;
    case VT_I4:
      value->lVal = *argument.plVal;
      return S_OK;
    case VT_UI4:
      value->ulVal = *argument.pulVal;
      return S_OK;
    case VT_R4:
      value->fltVal = *argument.pfltVal;
      return S_OK;
    case VT_R8:
      value->dblVal = *argument.pdblVal;
      return S_OK;
    case VT_BOOL:
      value->boolVal = *argument.pboolVal;
      return S_OK;
    case VT_BSTR:
      value->bstrVal = *argument.pbstrVal;
      return S_OK;
    default:
      return UnconvertibleType(value->vt);
  }
}

// The text's characters when all are ASCII, spaces around taken away.
std::optional<std::string> AsciiTrimmed(BSTR text) {
  std::string ascii;
  const UINT length = SysStringLen(text);
  for (UINT i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (unit >= 0x80 || unit == 0) return std::nullopt;
    ascii += static_cast<char>(unit);
  }
  const std::size_t first = ascii.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return ascii.substr(first, ascii.find_last_not_of(" \t") - first + 1);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number a text holds: a sign, digits with an optional fraction and exponent, or &H / &O
// followed by hexadecimal / octal digits (up to 32 bits).
std::optional<double> ParseNumber(BSTR text) {
  const std::optional<std::string> ascii = AsciiTrimmed(text);
  if (!ascii || ascii->empty()) return std::nullopt;
  const std::string& s = *ascii;
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(s.data() + 2, s.data() + s.size(), bits, base);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (bits > UINT32_MAX) return std::ldexp(1.0, 64);  // beyond every parameter's range
    return static_cast<double>(bits);
  }
  // Checked by hand: from_chars also takes "inf" and "nan", which automation does not.
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double number = 0;
  const auto [end, error] =
      std::from_chars(s.data() + mantissa, s.data() + s.size(), number, std::chars_format::general);
  if (end != s.data() + s.size() && error != std::errc::result_out_of_range) return std::nullopt;
  if (error == std::errc::result_out_of_range) number = HUGE_VAL;
  return s[0] == '-' ? -number : number;
}

HRESULT ColourFromNumber(double number, OLE_COLOR* value) {
  if (!std::isfinite(number)) return DISP_E_OVERFLOW;
  const double rounded = std::nearbyint(number);  // to even, the default rounding
  if (rounded < 0 || rounded > static_cast<double>(UINT32_MAX)) return DISP_E_OVERFLOW;
  *value = static_cast<OLE_COLOR>(rounded);
  return S_OK;
}

// Automation's text for a number: up to `precision` significant digits, exponent as E+nn.
std::string NumberText(double number, int precision) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, precision);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

// A new BSTR of `units`; E_OUTOFMEMORY (and null) when it cannot be made.
HRESULT BstrFromUnits(const std::u16string& units, BSTR* result) {
  *result = nullptr;
  if (units.size() > UINT32_MAX / 4) return E_OUTOFMEMORY;
  *result = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                              static_cast<UINT>(units.size()));
  return *result ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

std::string Utf8FromOle(const OLECHAR* units, std::size_t count) {
  return Utf8FromUtf16(units, count);
}

std::wstring WideFromOle(const OLECHAR* units, std::size_t count) {
  std::wstring out;
  out.reserve(count);
  if constexpr (sizeof(wchar_t) == 2) {
    // UTF-16 wide characters: the units as they are, lone surrogates replaced.
    DecodeUtf16(units, count, [&](char32_t code) { AppendUtf16(out, code); });
  } else {
    DecodeUtf16(units, count, [&](char32_t code) { out += static_cast<wchar_t>(code); });
  }
  return out;
}

std::string Utf8FromBstr(BSTR text) { return Utf8FromOle(text, SysStringLen(text)); }
std::wstring WideFromBstr(BSTR text) { return WideFromOle(text, SysStringLen(text)); }

std::u16string OleFromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, NextUtf8(text, i));
  return out;
}

HRESULT BstrFromUtf8(std::string_view text, BSTR* result) {
  return BstrFromUnits(OleFromUtf8(text), result);
}

HRESULT BstrFromWide(const std::wstring& text, BSTR* result) {
  std::u16string units;
  units.reserve(text.size());
  if constexpr (sizeof(wchar_t) == 2) {
    DecodeUtf16(text.data(), text.size(), [&](char32_t code) { AppendUtf16(units, code); });
  } else {
    // UTF-32 wide characters: a value that is no character becomes U+FFFD.
    for (const wchar_t wide : text) {
      const auto code = static_cast<char32_t>(wide);
      const bool character = code <= 0x10FFFF && !IsHighSurrogate(code) && !IsLowSurrogate(code);
      AppendUtf16(units, character ? code : kReplacement);
    }
  }
  return BstrFromUnits(units, result);
}

bool IsMissingArgument(const VARIANT& argument) {
  return argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND;
}

HRESULT ArgumentToBool(const VARIANT& argument, VARIANT_BOOL* value) {
  VARIANT read;
  if (const HRESULT hr = ReadValue(argument, &read); FAILED(hr)) return hr;
  const auto truth = [&](bool b) {
    *value = b ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  };
  switch (read.vt) {
    case VT_EMPTY:
      return truth(false);
    case VT_I2:
      return truth(read.iVal != 0);
    case VT_I4:
      return truth(read.lVal != 0);
    case VT_UI4:
      return truth(read.ulVal != 0);
    case VT_R4:
      return truth(read.fltVal != 0);
    case VT_R8:
      return truth(read.dblVal != 0);
    case VT_BOOL:
      return truth(read.boolVal != 0);
    case VT_BSTR: {
      // The words stand alone; only numbers may have spaces around them.
      const std::string word = Utf8FromBstr(read.bstrVal);
      if (EqualsIgnoringCase(word, "true") || EqualsIgnoringCase(word, "#true#")) {
        return truth(true);
      }
      if (EqualsIgnoringCase(word, "false") || EqualsIgnoringCase(word, "#false#")) {
        return truth(false);
      }
      const std::optional<double> number = ParseNumber(read.bstrVal);
      if (!number) return DISP_E_TYPEMISMATCH;
      return truth(*number != 0);
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ArgumentToColour(const VARIANT& argument, OLE_COLOR* value) {
  VARIANT read;
  if (const HRESULT hr = ReadValue(argument, &read); FAILED(hr)) return hr;
  switch (read.vt) {
    case VT_EMPTY:
      *value = 0;
      return S_OK;
    case VT_I2:
      if (read.iVal < 0) return DISP_E_OVERFLOW;
      *value = static_cast<OLE_COLOR>(read.iVal);
      return S_OK;
    case VT_I4:
      *value = static_cast<OLE_COLOR>(read.lVal);  // the bits, as automation keeps them
      return S_OK;
    case VT_UI4:
      *value = read.ulVal;
      return S_OK;
    case VT_R4:
      return ColourFromNumber(read.fltVal, value);
    case VT_R8:
      return ColourFromNumber(read.dblVal, value);
    case VT_BOOL:
      *value = static_cast<OLE_COLOR>(static_cast<std::int32_t>(read.boolVal));
      return S_OK;
    case VT_BSTR: {
      const std::optional<double> number = ParseNumber(read.bstrVal);
      if (!number) return DISP_E_TYPEMISMATCH;
      return ColourFromNumber(*number, value);
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ArgumentToText(const VARIANT& argument, OwnedBstr* owned, BSTR* text) {
  VARIANT read;
  if (const HRESULT hr = ReadValue(argument, &read); FAILED(hr)) return hr;
  std::string made;
  switch (read.vt) {
    case VT_BSTR:
      *text = read.bstrVal;
      return S_OK;
    case VT_EMPTY:
      break;
    case VT_I2:
      made = std::to_string(read.iVal);
      break;
    case VT_I4:
      made = std::to_string(read.lVal);
      break;
    case VT_UI4:
      made = std::to_string(read.ulVal);
      break;
    case VT_R4:
      made = NumberText(read.fltVal, 7);
      break;
    case VT_R8:
      made = NumberText(read.dblVal, 15);
      break;
    case VT_BOOL:
      // Without VARIANT_ALPHABOOL automation writes a boolean as the number it is.
      made = read.boolVal ? "-1" : "0";
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  BSTR copy = nullptr;
  if (const HRESULT hr = BstrFromUtf8(made, &copy); FAILED(hr)) return hr;
  *owned = OwnedBstr(copy);
  *text = copy;
  return S_OK;
}

HRESULT BoundArguments::Bind(const DISPPARAMS& params, UINT parameter_count, bool property_put,
                             BoundArguments* bound, UINT* bad_argument) {
  *bound = BoundArguments();
  if ((params.cArgs > 0 && !params.rgvarg) ||
      (params.cNamedArgs > 0 && !params.rgdispidNamedArgs)) {
    return E_POINTER;
  }
  if (params.cNamedArgs > params.cArgs) return E_INVALIDARG;
  // A put names its value; without that name the value is no argument of the put.
  if (property_put && params.cNamedArgs == 0) return DISP_E_PARAMNOTFOUND;
  if (params.cArgs > parameter_count || parameter_count > kMaxParameters) {
    return DISP_E_BADPARAMCOUNT;
  }
  const UINT positional = params.cArgs - params.cNamedArgs;
  for (UINT i = 0; i < positional; ++i) {
    const UINT at = params.cArgs - 1 - i;
    bound->slots_[i] = {&params.rgvarg[at], at};
  }
  for (UINT n = 0; n < params.cNamedArgs; ++n) {
    const DISPID id = params.rgdispidNamedArgs[n];
    UINT index = 0;
    bool known = false;
    if (property_put) {
      known = id == DISPID_PROPERTYPUT;
    } else if (id >= 0 && static_cast<UINT>(id) < parameter_count) {
      index = static_cast<UINT>(id);
      known = true;
    }
    if (!known || bound->slots_[index].argument) {
      if (bad_argument) *bad_argument = n;
      return DISP_E_PARAMNOTFOUND;
    }
    bound->slots_[index] = {&params.rgvarg[n], n};
  }
  return S_OK;
}

}  // namespace rk::com
