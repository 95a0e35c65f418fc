HA$PBExportHeader$w_base.srw
$PBExportComments$Ancestor of every window
forward
global type w_base from window
end type
end forward

global type w_base from window
end type
global w_base w_base
