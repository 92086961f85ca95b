// The late-bound members of IQuickTimeFile: one table, in vtable order, with each member's name,
// dispatch identifier, kind, argument count, a method's parameter names (a parameter's dispatch
// identifier is its position, as automation numbers them for named arguments) and the thunks that
// convert a late-bound call's arguments and call the vtable member. GetIDsOfNames and Invoke walk it; tests check it against
// the IDL (on Linux, tests/component/interface_list_test) and the type library compiled from it
// (under Wine).
#pragma once

#include <span>

#include "component/quicktime_file_interface.h"

namespace zep {

class DispatchCall;

enum class MemberKind {
    kMethod,    // called with DISPATCH_METHOD (or a property get, as Visual Basic calls)
    kReadOnly,  // a property with a get only
    kReadWrite  // a property with a get and a put
};

// Converts the call's arguments, calls the member and stores its result. Returns the member's
// HRESULT; when an argument cannot be read the member is not called and call.Error() tells why.
using DispatchThunk = HRESULT (*)(IQuickTimeFile& file, DispatchCall& call);

// The most parameters a member takes (SetQTVideoFormat's four).
inline constexpr unsigned kMaxMemberParameters = 4;

struct DispatchMember {
    const char* name;
    DISPID id;
    MemberKind kind;
    unsigned arguments;  // a method's arguments; a property get takes none and a put one
    DispatchThunk call;  // the method, or the property's get
    DispatchThunk put;   // the property's put; null unless kReadWrite
    // A method's parameters as the IDL names them, [retval] left out; arguments of them are set.
    const char* parameters[kMaxMemberParameters];
};

std::span<const DispatchMember> DispatchMembers();
// The member with that dispatch identifier, or with that name compared without regard to case (as
// Visual Basic hosts need); null when there is none.
const DispatchMember* FindDispatchMember(DISPID id);
const DispatchMember* FindDispatchMember(const OLECHAR* name);
// The position of member's parameter of that name (compared as member names are), or -1.
DISPID FindDispatchParameter(const DispatchMember& member, const OLECHAR* name);

}  // namespace zep
