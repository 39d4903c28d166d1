-- UNION, EXCEPT/MINUS, INTERSECT with ALL and CORRESPONDING [BY]; their
-- order (that of the DISTINCT index), column names, errors.
-- args: --marks --header --load dbf={dir}dbf.dbf --load par={dir}par.dbf
-- exit: 1
select shif, pgroup from dbf union select shif, type from par;
select shif from dbf union all select shif from dbf where ob_pvalue < 10;
select pgroup, shif, ob_pvalue from dbf union select type, shif from par;
select shif from dbf except select shif from dbf where pgroup = 'g2';
select shif from dbf minus all select shif from dbf where ob_pvalue > 10;
select pgroup from dbf intersect select type from par;
select pgroup from dbf intersect all select type from par;
select pgroup g, shif from dbf union corresponding select shif, type g from par;
select pgroup, shif from dbf union corresponding by (shif, nothing) select type, shif from par;
select pgroup, ob_pvalue from dbf except select type from par;
select pgroup from dbf intersect select pgroup, ob_pvalue from dbf;
select pgroup from dbf union select type from par intersect select pgroup from dbf where pgroup = 'g1';
(select pgroup from dbf except select type from par) union all select 'x' from par where val = 4;
select shif from dbf union corresponding by (val) select val from par;
select shif from dbf union corresponding select val from par
