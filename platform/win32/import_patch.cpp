/*
 * Swaps one entry in the import address table of the running executable, so that its calls through
 * that entry reach the replacement. The walk goes from the image headers to the import
 * descriptors, then through a DLL's name table and address table side by side. Just the
 * executable's own table changes: calls made from inside other DLLs still reach the system
 * function.
 */
#include "import_patch.h"

#include <cstring>

#include "windows_sdk.h"

ImportedFunction PatchImport(const char* dll, const char* function, ImportedFunction replacement) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), dll) != 0) continue;
    // The loader overwrites FirstThunk's entries with addresses, so the names are read from the
    // separate original table where there is one.
    const DWORD namesAt =
        module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare; both pointers still advance, which keeps
      // name and slot paired.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
          base + static_cast<std::size_t>(names->u1.AddressOfData));
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD protection = 0;
      // The table may lie in read-only pages, so it is opened for this one write and then given
      // its former protection back.
      if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                            &protection)) {
        return nullptr;
      }
      const auto original = reinterpret_cast<ImportedFunction>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return original;
    }
  }
  return nullptr;
}
