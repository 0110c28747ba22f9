// The same host as rkanimate2_example.cpp, in C: every interface is called through its table,
// `p->lpVtbl->Method(p, ...)`, and the event sink is a struct whose first member points at a
// table of this file's functions. It prints what the C++ example prints.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rkanimate2/rkanimate2.h>

static void Fail(const char* what, const char* detail) {
  fprintf(stderr, "rkanimate2_example_c: %s%s\n", what, detail ? detail : "");
  exit(1);
}

// UTF-8 (as the command line gives it) to the UTF-16 of a BSTR; the caller frees it.
static BSTR Bstr(const char* text) {
  const size_t size = strlen(text);
  OLECHAR* units = malloc((size + 1) * 2 * sizeof(OLECHAR));
  if (!units) return NULL;
  UINT count = 0;
  for (size_t i = 0; i < size;) {
    const unsigned char lead = (unsigned char)text[i];
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length && i + k < size; ++k) {
      code = (code << 6) | ((unsigned char)text[i + k] & 0x3Fu);
    }
    i += length;
    if (code >= 0x10000) {
      units[count++] = (OLECHAR)(0xD800 + ((code - 0x10000) >> 10));
      units[count++] = (OLECHAR)(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units[count++] = (OLECHAR)code;
    }
  }
  BSTR bstr = SysAllocStringLen(units, count);
  free(units);
  return bstr;
}

// The control's events (the dispatch interface __ctlRKAnimate), printed as they come.
typedef struct EventSink {
  const IDispatchVtbl* lpVtbl;
  int received;
} EventSink;

static HRESULT STDMETHODCALLTYPE SinkQueryInterface(IDispatch* self, REFIID riid,
                                                    void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(riid, &IID_IUnknown) || IsEqualGUID(riid, &IID_IDispatch) ||
      IsEqualGUID(riid, &DIID___ctlRKAnimate)) {
    *object = self;
    return S_OK;
  }
  *object = NULL;
  return E_NOINTERFACE;
}
// The sink lives on main's stack and outlives its connection.
static ULONG STDMETHODCALLTYPE SinkAddRef(IDispatch* self) {
  (void)self;
  return 2;
}
static ULONG STDMETHODCALLTYPE SinkRelease(IDispatch* self) {
  (void)self;
  return 1;
}
static HRESULT STDMETHODCALLTYPE SinkGetTypeInfoCount(IDispatch* self, UINT* count) {
  (void)self;
  if (count) *count = 0;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE SinkGetTypeInfo(IDispatch* self, UINT index, LCID locale,
                                                 ITypeInfo** info) {
  (void)self, (void)index, (void)locale, (void)info;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE SinkGetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* names,
                                                   UINT count, LCID locale, DISPID* ids) {
  (void)self, (void)riid, (void)names, (void)count, (void)locale, (void)ids;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE SinkInvoke(IDispatch* self, DISPID member, REFIID riid,
                                            LCID locale, WORD flags, DISPPARAMS* params,
                                            VARIANT* result, EXCEPINFO* exception,
                                            UINT* bad_argument) {
  (void)riid, (void)locale, (void)flags, (void)result, (void)exception, (void)bad_argument;
  const char* name = member == RKDISPID_MOUSEDOWN   ? "MouseDown"
                     : member == RKDISPID_MOUSEUP   ? "MouseUp"
                     : member == RKDISPID_MOUSEMOVE ? "MouseMove"
                     : member == RKDISPID_CLICK     ? "Click"
                                                    : "unknown";
  ((EventSink*)self)->received++;
  printf("event: %s", name);
  // Arguments come last first: Button, Shift, X, Y, by reference as the event declares them.
  for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
    const VARIANT* argument = &params->rgvarg[i];
    const VARTYPE type = argument->vt & ~VT_BYREF;
    const int by_reference = (argument->vt & VT_BYREF) != 0;
    if (type == VT_I2) {
      printf(" %d", by_reference ? *argument->piVal : argument->iVal);
    } else if (type == VT_R4) {
      printf(" %g", (double)(by_reference ? *argument->pfltVal : argument->fltVal));
    }
  }
  printf("\n");
  return S_OK;
}

static const IDispatchVtbl kSinkTable = {SinkQueryInterface,   SinkAddRef,
                                         SinkRelease,          SinkGetTypeInfoCount,
                                         SinkGetTypeInfo,      SinkGetIDsOfNames,
                                         SinkInvoke};

// FNV-1a over the canvas's pixels: equal canvases print equal checksums.
static uint32_t Checksum(const DWORD* pixels, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash = (hash ^ ((pixels[i] >> shift) & 0xFF)) * 16777619u;
    }
  }
  return hash;
}

static void PrintTick(IRKAnimateHosting* hosting, int tick) {
  LONG width = 0, height = 0;
  hosting->lpVtbl->GetCanvasSize(hosting, &width, &height);
  const size_t count = (size_t)width * (size_t)height;
  DWORD* pixels = calloc(count ? count : 1, sizeof(DWORD));
  if (!pixels) Fail("out of memory", NULL);
  hosting->lpVtbl->CopyCanvas(hosting, pixels, (ULONG)count, &width, &height);
  LONGLONG now = 0;
  LONG frames = 0, current = 0;
  hosting->lpVtbl->GetClockMs(hosting, &now);
  hosting->lpVtbl->GetFrames(hosting, &frames, &current);
  printf("tick %d: time_ms %lld, frame %d, checksum %08x\n", tick, (long long)now, (int)current,
         (unsigned)Checksum(pixels, count));
  free(pixels);
}

int main(int argc, char** argv) {
  const char* library_path = RKANIMATE2_LIBRARY;
  const char* file = RKANIMATE2_SAMPLE;
  int ticks = 5;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
      library_path = argv[++i];
    } else if (strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      ticks = atoi(argv[++i]);
    } else if (argv[i][0] == '-') {
      fprintf(stderr, "usage: rkanimate2_example_c [--library PATH] [--ticks N] [FILE]\n");
      return 2;
    } else {
      file = argv[i];
    }
  }

  // The library as a COM host loads it: its class factory makes the control.
  void* library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
  if (!library) Fail("cannot load the library: ", dlerror());
  DllGetClassObjectFunction* get_class_object = NULL;
  *(void**)&get_class_object = dlsym(library, "DllGetClassObject");
  IClassFactory* factory = NULL;
  if (!get_class_object ||
      FAILED(get_class_object(&CLSID_ctlRKAnimate, &IID_IClassFactory, (void**)&factory))) {
    Fail("no class factory for the control in ", library_path);
  }
  _ctlRKAnimate* control = NULL;
  const HRESULT created =
      factory->lpVtbl->CreateInstance(factory, NULL, &IID__ctlRKAnimate, (void**)&control);
  factory->lpVtbl->Release(factory);
  IRKAnimateHosting* hosting = NULL;
  if (FAILED(created) || FAILED(control->lpVtbl->QueryInterface(control, &IID_IRKAnimateHosting,
                                                                (void**)&hosting))) {
    Fail("cannot create the control", NULL);
  }
  printf("library: %s\n", library_path);

  // The virtual clock must be chosen before the control is first used.
  hosting->lpVtbl->SelectClock(hosting, RKCLOCK_VIRTUAL);

  // The events come through the control's connection point.
  EventSink sink = {&kSinkTable, 0};
  IConnectionPointContainer* container = NULL;
  IConnectionPoint* point = NULL;
  DWORD cookie = 0;
  if (FAILED(control->lpVtbl->QueryInterface(control, &IID_IConnectionPointContainer,
                                             (void**)&container)) ||
      FAILED(container->lpVtbl->FindConnectionPoint(container, &DIID___ctlRKAnimate, &point)) ||
      FAILED(point->lpVtbl->Advise(point, (IUnknown*)&sink, &cookie))) {
    Fail("cannot connect to the control's events", NULL);
  }
  container->lpVtbl->Release(container);

  BSTR name = Bstr(file);
  control->lpVtbl->LoadFile(control, name, VARIANT_FALSE, VARIANT_TRUE);
  SysFreeString(name);
  LONG frames = 0, current = 0, width = 0, height = 0;
  hosting->lpVtbl->GetFrames(hosting, &frames, &current);
  if (frames == 0) Fail("the control found no GIF in ", file);
  hosting->lpVtbl->GetCanvasSize(hosting, &width, &height);
  printf("file: %s\nframes: %d\ncanvas: %dx%d\n", file, (int)frames, (int)width, (int)height);

  PrintTick(hosting, 0);
  for (int tick = 1; tick <= ticks && hosting->lpVtbl->RunNextTick(hosting) == S_OK; ++tick) {
    PrintTick(hosting, tick);
  }

  // A click in the middle of the canvas: the control raises MouseDown, MouseUp and Click.
  const FLOAT x = (FLOAT)(width / 2), y = (FLOAT)(height / 2);
  hosting->lpVtbl->SendMouse(hosting, RKMOUSE_DOWN, 1, 0, x, y);
  hosting->lpVtbl->SendMouse(hosting, RKMOUSE_UP, 1, 0, x, y);
  hosting->lpVtbl->SendMouse(hosting, RKMOUSE_CLICK, 1, 0, x, y);
  printf("events: %d\n", sink.received);

  point->lpVtbl->Unadvise(point, cookie);
  point->lpVtbl->Release(point);
  hosting->lpVtbl->Release(hosting);
  control->lpVtbl->Release(control);
  // The library stays loaded until the process ends, as a host keeps a library it used.
  return 0;
}
