# The lines of the server's spark.rb that a tool changes for an instance of its own.
$agentStep = 0.02
$agentSyncMode = false
$monitorStep = 0.04
$monitorMultiThreadedMode = false
