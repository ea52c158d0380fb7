/*
 * Checks HostLookup, which turns host text into an IPv4 address within a deadline given at
 * construction. Numeric text is Found at once, and names are resolved in the background while
 * status() reports Pending. A name that cannot be resolved ends as Failed with address 0, and so
 * does any lookup whose deadline has passed.
 */
#include "platform/host_lookup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/tcp.hpp"

namespace vs3::platform {
namespace {

using namespace std::chrono_literals;

// Polls every 2 ms until the lookup leaves Pending. It has no timeout of its own and relies on the
// lookup's deadline to finish.
HostLookup::Status settled(const HostLookup& lookup) {
    while (lookup.status() == HostLookup::Status::Pending)
        std::this_thread::sleep_for(2ms);
    return lookup.status();
}

TEST(HostLookup, NamesResolveInTheBackgroundWithinTheDeadline) {
    // A zero deadline is harmless for numeric text because no resolution step is involved.
    const HostLookup numeric("192.0.2.7", 0ms);
    EXPECT_EQ(numeric.status(), HostLookup::Status::Found) << "an address needs no lookup";
    EXPECT_EQ(ipv4Text(numeric.address()), "192.0.2.7");

    const HostLookup local("localhost", 10s);
    ASSERT_EQ(settled(local), HostLookup::Status::Found);
    EXPECT_EQ(ipv4Text(local.address()), "127.0.0.1");

    const HostLookup missing("no-such-host.invalid", 10s);
    EXPECT_EQ(settled(missing), HostLookup::Status::Failed);
    EXPECT_EQ(missing.address(), 0u);

    // Past the deadline an answer no longer counts, however the resolver fares.
    const HostLookup late("localhost", 0ms);
    EXPECT_EQ(late.status(), HostLookup::Status::Failed);
}

}  // namespace
}  // namespace vs3::platform
