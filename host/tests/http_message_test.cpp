/*
 * Checks the HTTP message types without a network: splitting a request target, judging its
 * escaping, reading a body up to a limit, and looking up headers. Bodies come from a StringBody
 * and answers go to a RecordingWriter, so no connection is needed.
 */
#include <gtest/gtest.h>

#include "http/message.hpp"
#include "http/recorder.hpp"

using namespace tabrix::http;

TEST(HttpMessage, ParsesTargetIntoDecodedAndRawParts) {
    struct Case {
        const char* target;
        bool ok;
        const char* path;
        const char* rawPath;
        const char* query;
        bool hasQuery;
    };
    // The decoded path and the raw one are kept apart: /a%2Fb gives the path /a/b, while rawPath
    // still shows the escaped slash. hasQuery tells "/x?" from "/x", which lets target() give back
    // the exact input. Broken or cut-off escapes, absolute URLs and the empty string are refused.
    const Case cases[] = {
        {"/api/v1/orders?status=open", true, "/api/v1/orders", "/api/v1/orders", "status=open",
         true},
        {"/a%2Fb", true, "/a/b", "/a%2Fb", "", false},
        {"/x?", true, "/x", "/x", "", true},
        {"/bad%zz", false, "", "", "", false},
        {"/bad%4", false, "", "", "", false},
        {"http://example.com/", false, "", "", "", false},
        {"", false, "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto r = parseTarget(c.target);
        ASSERT_EQ(r.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r->path, c.path);
        EXPECT_EQ(r->rawPath, c.rawPath);
        EXPECT_EQ(r->rawQuery, c.query);
        EXPECT_EQ(r->hasQuery, c.hasQuery);
        EXPECT_EQ(r->target(), c.target);
    }
}

TEST(HttpMessage, StandardEscapingIsTheOnlyAcceptedForm) {
    struct Case {
        const char* target;
        bool standard;
    };
    // Hex digits must be upper case, and a character that needs no escape must not have one: %61
    // is a plain "a". An escaped slash is refused too, although parseTarget() accepts it.
    const Case cases[] = {
        {"/api/v1/orders", true}, {"/api/v1/caf%C3%A9", true}, {"/api/v1/caf%c3%a9", false},
        {"/api/v1/a%2Fb", false}, {"/api/v1/%61", false},      {"/api/v1/a(b)", true},
        {"/api/v1/a%20b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto r = parseTarget(c.target);
        ASSERT_TRUE(r);
        EXPECT_EQ(hasStandardEscaping(*r), c.standard);
    }
}

TEST(HttpMessage, ReadBodyStopsAtTheLimit) {
    // The limit is inclusive: 4 bytes pass a limit of 4, and 5 bytes fail instead of being cut
    // short.
    for (auto [size, limit, ok] : {std::tuple{0, 4, true},
                                   {4, 4, true},
                                   {5, 4, false},
                                   {40000, 40000, true},
                                   {40001, 40000, false}}) {
        StringBody body(std::string(size, 'x'));
        Request r;
        r.body = &body;
        auto got = readBody(r, limit);
        EXPECT_EQ(got.has_value(), ok) << size << " " << limit;
        if (ok) {
            EXPECT_EQ(got->size(), static_cast<std::size_t>(size));
        }
    }
}

TEST(HttpMessage, HeadersMatchNamesWithoutCase) {
    Headers h;
    h.add("X-Outlet-ID", "a");
    h.add("x-outlet-id", "b");
    h.add("Accept", "*/*");
    EXPECT_EQ(h.values("X-OUTLET-ID").size(), 2u);
    EXPECT_EQ(h.get("accept"), "*/*");
    // set() replaces every value stored under the name in any case, so the two added above become
    // one.
    h.set("x-outlet-ID", "c");
    EXPECT_EQ(h.values("X-Outlet-ID").size(), 1u);
    h.remove("ACCEPT");
    EXPECT_FALSE(h.has("Accept"));

    RecordingWriter w;
    writeNotFound(w);
    EXPECT_EQ(w.status(), 404);
    EXPECT_EQ(w.body, "404 page not found\n");
    EXPECT_EQ(w.sentHeaders.get("X-Content-Type-Options"), "nosniff");
}
