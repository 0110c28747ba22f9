' The control from VBScript, as cscript runs it: created by its program identifier, driven through
' its members, with the errors a script sees caught by On Error Resume Next. Timer ticks need a
' message loop that cscript does not run, so the script stops the timer before it steps frames.
'   cscript //nologo win32_script_test.vbs SAMPLE.GIF
' The last line is the summary the test reads; the exit code is the number of failed checks
' (cscript itself exits 0 after a run-time error, and then the summary is missing).
Option Explicit

Dim checks, failures
checks = 0
failures = 0

Sub Check(condition, what)
  checks = checks + 1
  If Not condition Then
    failures = failures + 1
    WScript.Echo "FAILED: " & what
  End If
End Sub

' True when `code` raised an error; the error is cleared.
Function Raises(code)
  On Error Resume Next
  Execute code
  Raises = (Err.Number <> 0)
  Err.Clear
End Function

Dim gif, control, i
gif = WScript.Arguments(0)

Set control = CreateObject("RKAnimate2.ctlRKAnimate")
Check IsObject(control), "CreateObject gives an object"
Check control.Filename = "", "a new control has no file"
Check Not control.TimerStatus, "a new control's timer is off"
Check Not control.IsAnimDone, "a new control is not done"

' flgLoop left out: the sample loops, and it plays at once.
control.LoadFile gif, False
Check control.Filename = gif, "Filename reads back what LoadFile took"
Check control.TimerStatus, "LoadFile starts the timer"
control.StopAnimate False, True
Check Not control.TimerStatus, "StopAnimate(False, True) stops at once"
' The sample's ten frames: the ninth step shows frame 9, the tenth reaches the count.
For i = 1 To 9
  control.NextFrame
Next
Check Not control.IsAnimDone, "not done before the last frame"
control.NextFrame
Check control.IsAnimDone, "done when the last frame is reached"
Check Not control.TimerStatus, "NextFrame keeps the timer off"
control.RestartAnimate
Check control.TimerStatus, "RestartAnimate starts the timer"
Check Not control.IsAnimDone, "RestartAnimate starts the animation afresh"
control.FinishCycleFast
Check control.TimerStatus, "FinishCycleFast runs on until frame 1"
control.StopAnimate True, False
Check control.TimerStatus, "StopAnimate(True, False) runs on until frame 1"
control.StopAnimate True, True
Check Not control.TimerStatus, "StopAnimate(True, True) stops at frame 1"
control.Refresh
Check Not control.TimerStatus, "Refresh leaves the timer as it is"
control.CopyTransImage

' With flgLoop, explicitly false and true; DoNotStart shows frame 1 and leaves the timer off.
Dim second
Set second = CreateObject("RKAnimate2.ctlRKAnimate")
second.LoadFile gif, True, False
Check Not second.TimerStatus, "LoadFile with DoNotStart leaves the timer off"
Check Not second.IsAnimDone, "frame 1 of a picture without loop is not the last"
For i = 2 To 10
  second.NextFrame
Next
Check second.IsAnimDone, "without loop the tenth frame is the last"
second.LoadFile gif, False, True
Check second.TimerStatus, "LoadFile with flgLoop true plays"

' Filename let loads a name that differs, and plays it.
second.StopAnimate False, False
second.Filename = ""
Check second.Filename = "", "an empty Filename unloads"
Check Not second.TimerStatus, "nothing to play after an empty Filename"
second.Filename = gif
Check second.Filename = gif, "Filename reads back what was set"
Check second.TimerStatus, "setting Filename plays the file"

' Write-only properties take their values; reading them, or writing TimerStatus, is an error.
control.BackColor = RGB(10, 20, 30)
control.BackColor = &H80FF00
control.ToolTipText = "RKAnimate2 from a script"
control.ToolTipText = ""
Check Raises("Dim x : x = control.BackColor"), "BackColor cannot be read"
Check Raises("Dim x : x = control.ToolTipText"), "ToolTipText cannot be read"
Check Raises("control.TimerStatus = True"), "TimerStatus cannot be written"
Check Raises("control.NoSuchMember"), "an unknown member is an error"

' A background picture that cannot be loaded is the one error LoadBackImage reports.
Check Raises("control.LoadBackImage WScript.ScriptFullName"), "a script is no background picture"
Check Raises("control.LoadBackImage gif & "".missing"""), "a missing background picture"
control.NextFrame
Check control.Filename = gif, "the control goes on after the error"

Set second = Nothing
Set control = Nothing
WScript.Echo "script: " & checks & " checks, " & failures & " failed"
WScript.Quit failures
