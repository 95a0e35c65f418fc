$PBExportHeader$w_old.srw
$PBExportComments$A window no longer used
forward
global type w_old from window
end type
end forward

global type w_old from window
end type
global w_old w_old
