[Info]
ProductID=1
CompanyID=0
Author=Sample
Revision=1
Notes=Sample application
[Options]
LocalLog=TRUE
[Logwin]
EnableDateTime=0
