#pragma once
// Texts compiled into the program as GResources (page scripts and the like).
#include <map>
#include <string>
#include <vector>

typedef struct _GResource GResource;

namespace orlen::ResourceText {

// The files `names` under `prefix` ("/com/.../") of `resource`, by name; a
// file the resource lacks is left out.
std::map<std::string, std::string> read(GResource* resource, const std::string& prefix,
                                        const std::vector<std::string>& names);

}  // namespace orlen::ResourceText
