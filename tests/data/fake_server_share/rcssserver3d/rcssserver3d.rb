# The line of the server's rcssserver3d.rb that a tool changes for an instance of its own.
$enableRealTimeMode = true
