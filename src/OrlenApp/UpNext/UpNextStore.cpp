#include "UpNext/UpNextStore.hpp"

namespace orlen {

namespace {

std::unique_ptr<UpNextStore>& slot() {
    static std::unique_ptr<UpNextStore> store;
    return store;
}

}  // namespace

UpNextStore& UpNextStore::shared() {
    auto& store = slot();
    if (!store) store = std::make_unique<NullUpNextStore>();
    return *store;
}

void UpNextStore::installShared(std::unique_ptr<UpNextStore> store) {
    if (store) slot() = std::move(store);
}

}  // namespace orlen
