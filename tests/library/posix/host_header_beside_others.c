/* The host header from C, beside glib, X11 and SDL, in both orders (RK_HOST_HEADER_FIRST 1 and
   0): COM's C binding, each interface called through its table. */
#if RK_HOST_HEADER_FIRST
#include <rkanimate2/rkanimate2.h>
#endif

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <glib.h>

#if !RK_HOST_HEADER_FIRST
#include <rkanimate2/rkanimate2.h>
#endif

HRESULT UsesTheHostHeader(IRKAnimateHosting* hosting, BOOL* x11s);
HRESULT UsesTheHostHeader(IRKAnimateHosting* hosting, BOOL* x11s) {
  gboolean glib_true = TRUE;
  Bool x11_true = True;
  *x11s = glib_true && x11_true && SDL_TRUE;
  VARIANT_BOOL hand = VARIANT_FALSE;
  if (FAILED(hosting->lpVtbl->GetHandPointer(hosting, &hand))) return E_FAIL;
  return IsEqualGUID(&CLSID_ctlRKAnimate, &IID_IUnknown) ? S_FALSE : RKDISPID_CLICK - 2;
}
