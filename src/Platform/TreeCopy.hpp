#pragma once
// A copy of a folder tree made through descriptors only: the new folder is
// created exclusively inside a folder held open (so a link or folder planted
// at its name fails the copy instead of receiving it), and every entry below
// it is made relative to the descriptor of the folder it goes in, with
// O_NOFOLLOW and O_EXCL. Files are cloned when the file system can (FICLONE), else copied
// with copy_file_range; links are copied as links when they are relative and
// stay inside the tree; modes and modification times are kept. FIFOs,
// devices, sockets and set-user or set-group files are refused.
#include <string>

#include "Platform/DirectoryHandle.hpp"

namespace orlen {

struct TreeCopy {
    // Copies the folder at `source` to the new entry `name` of `into`: 0, or
    // the errno of the first entry that could not be copied (EEXIST: the name
    // was taken; EPERM: an entry a copy may not hold). A failed copy leaves
    // what it made for the caller to clear.
    static int copyInto(const std::string& source, const DirectoryHandle& into, const std::string& name);
    // Whether the file `name` in `folder` is a regular ELF program this
    // account may run (read through the descriptor, never following a link).
    static bool isProgram(const DirectoryHandle& folder, const std::string& name);
};

}  // namespace orlen
