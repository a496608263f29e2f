#pragma once

namespace orlen {

// One callable made of several lambdas, for std::visit over a variant: each
// alternative goes to the lambda that takes it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for the compilers that do not deduce an aggregate's arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace orlen
