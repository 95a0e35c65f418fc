$PBExportHeader$n_report.sru
$PBExportComments$Report service: inherits the common base
forward
global type n_report from n_base
end type
end forward

global type n_report from n_base
end type
global n_report n_report

on n_report.create
call super::create
end on

on n_report.destroy
call super::destroy
end on

event constructor;is_name = "orders report"
end event
