# Read by ctest after the discovered tests are defined. The load test keeps
# both cores busy on purpose; beside it, other tests' own deadlines would
# measure that load instead of their code.
set_tests_properties(
  "ProxyUnderLoad.EveryClientGetsTheEdgeAnswerOrTheFixed502AndResourcesReturnToIdle"
  PROPERTIES RUN_SERIAL TRUE)
