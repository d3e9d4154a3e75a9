/*
 * Starts an edge process on a fresh temporary directory and expects GET /healthz to return 200.
 */
#include "support/edge_process.hpp"

#include <gtest/gtest.h>

namespace edge::test {

TEST(Smoke, HealthzAnswers200) {
  TempDir dir;
  EdgeProcess edge(dir.path());
  auto r = edge.send({"GET", "/healthz"});
  EXPECT_EQ(r.status, 200u);
}

}  // namespace edge::test
