$PBExportHeader$u_ole.sru
end type

Start of PowerBuilder Binary Data Section : Do NOT Edit
0A0B
End of PowerBuilder Binary Data Section : No Source Expected After This Point
