$PBExportHeader$w_report.srw
$PBExportComments$Report window
forward
global type w_report from w_base
end type
end forward

global type w_report from w_base
end type
global w_report w_report
