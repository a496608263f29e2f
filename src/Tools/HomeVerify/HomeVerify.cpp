/*
 * Reads four optional switches and passes two of them on to objects already made. An unset switch
 * makes no call, while an empty text is still a value and is passed on.
 */
#include "HomeVerify/HomeVerify.hpp"

#include "Home/ChannelsHome.hpp"
#include "Home/JumpPalette.hpp"

namespace orlen {

HomeVerify HomeVerify::read(const EnvMap& environment) {
    HomeVerify verify;
    verify.homeStyle = lookup(environment, homeStyleVariable);
    verify.scrollTo = lookup(environment, scrollToVariable);
    verify.jumpQuery = lookup(environment, jumpProbeVariable);
    verify.appearance = lookup(environment, appearanceVariable);
    return verify;
}

void HomeVerify::apply(ChannelsHome& home) const {
    if (scrollTo) home.scrollWhenShown(*scrollTo);
}

void HomeVerify::apply(JumpPalette& palette) const {
    if (jumpQuery) palette.probe(*jumpQuery);
}

}  // namespace orlen
