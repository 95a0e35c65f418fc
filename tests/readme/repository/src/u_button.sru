$PBExportHeader$u_button.sru
$PBExportComments$A button of the house style
forward
global type u_button from u_base
end type
end forward

global type u_button from u_base
end type
global u_button u_button
