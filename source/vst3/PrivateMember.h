#pragma once

namespace vesk
{
// Each file that includes this has its own copy, beside the tags it declares.
namespace
{
// The framework and the VST3 SDK keep some of what the VST3 glue needs to themselves. An explicit instantiation may
// name a private or protected member; the friend function it defines hands the member pointer on. Declare a tag with
// `using Member = ...;` and `friend Member reach (Tag);` in an unnamed namespace, instantiate
// `template struct PrivateMember<Tag, &X::m>;` there, then read `object.*reach (Tag{})`.
template <typename Tag, typename Tag::Member member> struct PrivateMember
{
    friend typename Tag::Member reach (Tag) { return member; }
};
} // namespace
} // namespace vesk
