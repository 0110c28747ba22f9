// Automation's argument rules for IDispatch::Invoke: where each parameter arrives in DISPPARAMS,
// how a VARIANT is read as the parameter's type, and the texts between BSTR (UTF-16) and the
// control's own strings.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "library/com/automation_abi.h"

namespace rk::com {

// --- Texts ---
// UTF-16 to UTF-8 and to wide characters; a lone surrogate becomes U+FFFD.
std::string Utf8FromOle(const OLECHAR* units, std::size_t count);
std::wstring WideFromOle(const OLECHAR* units, std::size_t count);
// A null BSTR is the empty text.
std::string Utf8FromBstr(BSTR text);
std::wstring WideFromBstr(BSTR text);
// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string OleFromUtf8(std::string_view text);
// A new BSTR the caller frees; E_OUTOFMEMORY (and null) when it cannot be made. Wide characters
// that are no character (a lone surrogate, a value past U+10FFFF) become U+FFFD.
HRESULT BstrFromUtf8(std::string_view text, BSTR* result);
HRESULT BstrFromWide(const std::wstring& text, BSTR* result);

// Frees the BSTR it holds.
class OwnedBstr {
 public:
  OwnedBstr() = default;
  explicit OwnedBstr(BSTR text) : text_(text) {}
  ~OwnedBstr() { SysFreeString(text_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  OwnedBstr(OwnedBstr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  OwnedBstr& operator=(OwnedBstr&& other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  BSTR get() const { return text_; }

 private:
  BSTR text_ = nullptr;
};

// --- Reading one argument as a parameter type ---
// Arguments of VT_EMPTY, VT_I2, VT_I4, VT_UI4, VT_R4, VT_R8, VT_BOOL and VT_BSTR convert, also
// through VT_BYREF (and VT_BYREF | VT_VARIANT); other known types give DISP_E_TYPEMISMATCH,
// unknown ones DISP_E_BADVARTYPE, a null VT_BYREF pointer E_POINTER.

// Any non-zero number is true; a text is "True" or "False" (also "#TRUE#", "#FALSE#") in any
// letter case, or a number.
HRESULT ArgumentToBool(const VARIANT& argument, VARIANT_BOOL* value);
// A colour is unsigned 32 bits. A 32-bit integer (or boolean) keeps its bits, so &H80000005 from
// a host that only has signed integers still names a system colour; other negative numbers and
// numbers beyond 32 bits give DISP_E_OVERFLOW. Fractions round to even.
HRESULT ArgumentToColour(const VARIANT& argument, OLE_COLOR* value);
// The argument's own BSTR when it is one (borrowed: `owned` stays empty), else a new one in
// `owned`. Numbers as automation writes them ("12", "1.5", "1E+20"); booleans "-1" and "0".
// Texts and numbers are read without the user's locale: "." is the decimal point, and there is
// no thousands separator.
HRESULT ArgumentToText(const VARIANT& argument, OwnedBstr* owned, BSTR* text);

// An optional argument left out: VT_ERROR carrying DISP_E_PARAMNOTFOUND.
bool IsMissingArgument(const VARIANT& argument);

// --- Where the parameters arrive ---
// Positional arguments come last in rgvarg, in reverse order; named ones first, their ids being
// parameter indexes (or DISPID_PROPERTYPUT for the value of a property put).
class BoundArguments {
 public:
  static constexpr UINT kMaxParameters = 3;

  // Binds `params` to a member with `parameter_count` parameters. Errors: DISP_E_BADPARAMCOUNT
  // (too many), DISP_E_PARAMNOTFOUND (a named id that is no parameter, or a parameter given
  // twice, `bad_argument` getting its rgvarg index; or a property put whose value is not named
  // DISPID_PROPERTYPUT), E_POINTER (a null array with a count).
  static HRESULT Bind(const DISPPARAMS& params, UINT parameter_count, bool property_put,
                      BoundArguments* bound, UINT* bad_argument);

  // The argument of parameter `index`, or null when it was not passed.
  const VARIANT* Get(UINT index) const { return slots_[index].argument; }
  // Its place in rgvarg, for puArgErr.
  UINT ArgumentIndex(UINT index) const { return slots_[index].rgvarg_index; }

 private:
  struct Slot {
    const VARIANT* argument = nullptr;
    UINT rgvarg_index = 0;
  };
  std::array<Slot, kMaxParameters> slots_{};
};

}  // namespace rk::com
