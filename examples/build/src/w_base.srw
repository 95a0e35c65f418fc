$PBExportHeader$w_base.srw
$PBExportComments$Ancestor of every window of the shop
forward
global type w_base from window
end type
end forward

global type w_base from window
integer width = 2400
integer height = 1600
boolean titlebar = true
string title = "Shop"
boolean controlmenu = true
boolean minbox = true
boolean maxbox = true
boolean resizable = true
end type
global w_base w_base

on w_base.create
end on

on w_base.destroy
end on
