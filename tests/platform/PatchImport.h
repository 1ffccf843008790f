#pragma once

// A test program's seam in front of a system function that code linked into
// it calls: the program's own import table is patched, so that the code
// runs as it is built.

#include <cstring>
#include <windows.h>

namespace dizivav::support {

// Puts hook in place of every import of the function name in this program's
// import table; the function it was.
template <typename F> F patchImport(const char *name, F hook) {
  auto *base = reinterpret_cast<BYTE *>(::GetModuleHandleW(nullptr));
  auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
  auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  F original = nullptr;
  for (auto *module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(
           base + imports.VirtualAddress);
       module->Name; ++module) {
    auto *slot =
        reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->FirstThunk);
    auto *named =
        reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->OriginalFirstThunk);
    for (; slot->u1.Function; ++slot, ++named) {
      if (IMAGE_SNAP_BY_ORDINAL(named->u1.Ordinal))
        continue;
      auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(
          base + named->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(byName->Name), name) != 0)
        continue;
      DWORD was = 0;
      ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function,
                       PAGE_READWRITE, &was);
      original = reinterpret_cast<F>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
    }
  }
  return original;
}

} // namespace dizivav::support
