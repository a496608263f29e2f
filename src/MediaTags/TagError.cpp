/*
 * Builds the printable text once, in the constructor, so that what() can hand out a pointer into
 * it.
 */
#include "MediaTags/TagError.hpp"

namespace orlen {

TagError::TagError(Kind kind, std::string name, std::int64_t size)
    : kind_(kind), name_(std::move(name)), size_(size),
      text_(kind == Kind::truncated
                ? "truncated: " + name_
                : name_ + " is " + std::to_string(size) + " bytes, more than this reader will fetch") {}

}  // namespace orlen
