# The lines of the server's naosoccersim.rb that a tool changes for an instance of its own.
randomServer = get($serverPath+'random')
if (randomServer != nil)
  randomServer.seed(0)
end
addSoccerVar('AutomaticKickOff', false)
addSoccerVar('WaitBeforeKickOff', 30.0)
addSoccerVar('RuleHalfTime', 5.0 * 60)
addSoccerVar('RuleDropBallTime', 15)
addSoccerVar('BeamNoiseXY',0.05)
addSoccerVar('BeamNoiseAngle',10.0)
