/*
 * Checks that a CA file named in QNL_CA_FILE that cannot be read makes the policy fail with its
 * path in the error, and that the same handle passes once it is unset.
 */
#include <cstdlib>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/net/tls.h"

namespace {

TEST(TlsPolicy, UnreadableExtraCaBundleStopsTheRequest) {
    CURL* c = curl_easy_init();
    ASSERT_NE(c, nullptr);
    std::string error;
    setenv("QNL_CA_FILE", "/nonexistent/qnl-ca.pem", 1);
    EXPECT_FALSE(qnl::net::applyTlsPolicy(c, error));
    EXPECT_NE(error.find("/nonexistent/qnl-ca.pem"), std::string::npos);
    unsetenv("QNL_CA_FILE");
    error.clear();
    EXPECT_TRUE(qnl::net::applyTlsPolicy(c, error));
    EXPECT_TRUE(error.empty());
    curl_easy_cleanup(c);
}

} // namespace
