$PBExportHeader$w_one.srw
$PBExportComments$a~tcomment
global type w_one from window
end type
