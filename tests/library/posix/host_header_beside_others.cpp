// The host header with the headers a Linux program embeds a control beside: glib (GTK), X11,
// SDL and Qt define TRUE, FALSE, BOOL, Bool, None and others, as macros or global names. Built
// with RK_HOST_HEADER_FIRST 1 and 0, so both orders must compile; every name the host header
// declares is reached through its namespace.
#if RK_HOST_HEADER_FIRST
#include <rkanimate2/rkanimate2.h>
#endif

#include <QtCore/QObject>
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <glib.h>

#if !RK_HOST_HEADER_FIRST
#include <rkanimate2/rkanimate2.h>
#endif

// Names of every kind the header gives, beside the others' own of the same spelling.
rkcom::HRESULT UsesTheHostHeader(rkcom::IRKAnimateHosting* hosting, rkcom::BOOL* ours,
                                 BOOL* x11s) {
  gboolean glib_true = TRUE;
  Bool x11_true = True;
  SDL_bool sdl_true = SDL_TRUE;
  *ours = glib_true && x11_true && sdl_true;
  *x11s = 1;
  rkcom::VARIANT_BOOL hand = rkcom::VARIANT_FALSE;
  if (rkcom::FAILED(hosting->GetHandPointer(&hand))) return rkcom::E_FAIL;
  return rkcom::IsEqualGUID(rkcom::CLSID_ctlRKAnimate, rkcom::IID_IUnknown) ? rkcom::S_FALSE
                                                                            : rkcom::S_OK;
}
