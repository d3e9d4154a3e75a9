# Read by ctest after the discovered tests are defined.

# The load test keeps both cores busy on purpose; beside it, other tests' own
# deadlines would measure that load instead of their code.
set_tests_properties(
  "ProxyUnderLoad.EveryClientGetsTheEdgeAnswerOrTheFixed502AndResourcesReturnToIdle"
  PROPERTIES RUN_SERIAL TRUE)

# Sixty forked saves, each waiting for the disk twice: on a machine whose disk
# is busy with other work, and under the sanitizers, this takes minutes.
set_tests_properties(
  "SavedConnection.SaveKilledAtRandomPointsLeavesOldOrNewFile"
  PROPERTIES TIMEOUT 600)
